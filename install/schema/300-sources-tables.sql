-- Tables, views and files of the information resources.
CREATE TABLE @PREFIX@.DataResource (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  IRName VARCHAR(80),
  fileType VARCHAR(80),
  keyLoc INTEGER,
  keyLen INTEGER,
  recLen INTEGER,
  pcbInd INTEGER,
  maxSegLen INTEGER,
  blockSize INTEGER,
  created TIMESTAMP,
  TypeofCreation VARCHAR(90),
  password VARCHAR(8),
  RYXTableNameSpace VARCHAR(90),
  BinaryFlag INTEGER,
  DIMENSION_TABLE INTEGER,
  FACT_TABLE INTEGER,
  INPARTTBSP INTEGER,
  REPL_ENABLED INTEGER,
  KSDSFlag INTEGER,
  FirstLineNames INTEGER,
  charDelm VARCHAR(1),
  viewFlag INTEGER,
  aliasFlag INTEGER,
  largeSchemaName VARCHAR(128),
  largeTableName VARCHAR(255),
  persistentFlag SMALLINT,
  max_editions INTEGER,
  grantToPublic SMALLINT,
  lastcolseqnmcreate INTEGER,
  lastcolseqnmalter INTEGER,
  createTarTab SMALLINT,
  PrimaryKeyNew SMALLINT,
  AutoGenCreateStmt SMALLINT,
  tableCreated SMALLINT,
  CDTableSchema VARCHAR(128),
  CDTableName VARCHAR(128),
  BEFORE_IMG_PREFIX VARCHAR(4),
  RYXTableNameIndex VARCHAR(90),
  dbNameQ7K VARCHAR(8),
  highestStatus INTEGER,
  dataImportFlag INTEGER,
  dataImportId INTEGER,
  SiteId INTEGER
);
-- One table of a name per schema and source.
CREATE UNIQUE INDEX dataresource_name ON @PREFIX@.DataResource (IRName, largeSchemaName, largeTableName);

-- Columns of the tables and fields of the files.
CREATE TABLE @PREFIX@.Attribute (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  IRName VARCHAR(80),
  DRName VARCHAR(80),
  nativeDataType VARCHAR(40),
  ODBCDataType VARCHAR(40),
  scale INTEGER,
  precDigits INTEGER,
  isText INTEGER,
  isNull INTEGER,
  "offset" INTEGER,
  segLevel INTEGER,
  elmntName VARCHAR(8),
  uomType INTEGER,
  uomValue INTEGER,
  seqNo INTEGER,
  transName VARCHAR(80),
  largeDRSchemaName VARCHAR(128),
  largeDRTableName VARCHAR(255),
  largeName VARCHAR(128),
  ordinalNo INTEGER,
  col_Type VARCHAR(1),
  isEditionCol INTEGER,
  colLength INTEGER
);
-- One column of a name per table.
CREATE UNIQUE INDEX attribute_name ON @PREFIX@.Attribute (IRName, largeDRSchemaName, largeDRTableName, largeName);
CREATE INDEX attribute_table ON @PREFIX@.Attribute (IRName, largeDRSchemaName, largeDRTableName, seqNo);

-- Primary keys (typeStr 'P') and foreign keys ('F') of the tables.
CREATE TABLE @PREFIX@.Key (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  irname VARCHAR(80),
  drname VARCHAR(80),
  typeStr VARCHAR(1),
  needsAlter SMALLINT,
  largedrschemaname VARCHAR(128),
  largedrtablename VARCHAR(255)
);
-- One key of a name and kind per table.
CREATE UNIQUE INDEX key_name ON @PREFIX@.Key (irname, largedrschemaname, largedrtablename, typeStr, name);

-- The column pairs of the keys, ordered within their key.
CREATE TABLE @PREFIX@.KeyMap (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  orderNo INTEGER
);
-- A restart finds a key map that only its key's link stored by name and order.
CREATE INDEX keymap_name ON @PREFIX@.KeyMap (name, orderNo);
