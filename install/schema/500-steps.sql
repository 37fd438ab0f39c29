-- Steps: one row per step.
CREATE TABLE @PREFIX@.BusinessView (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  persistentFlag SMALLINT,
  status VARCHAR(15),
  version SMALLINT,
  contact VARCHAR(64),
  max_editions INTEGER,
  create_ts TIMESTAMP,
  atomic_flag SMALLINT,
  extern_populated SMALLINT,
  must_have_data SMALLINT,
  by_req_schedule SMALLINT,
  AutoGenSelectStmt SMALLINT,
  grantToPublic SMALLINT,
  BVRetryIntrv INTEGER,
  BVRetryCount INTEGER,
  lastcolseqnmcreate INTEGER,
  lastcolseqnmalter INTEGER,
  createTarTab SMALLINT,
  bvType INTEGER,
  SQLWarning INTEGER,
  selectDistinct SMALLINT,
  groupBy SMALLINT,
  "having" SMALLINT,
  EUIJoinXY VARCHAR(254),
  AutoGenCreateStmt SMALLINT,
  PrimaryKeyNew SMALLINT,
  ForeignKeyNew SMALLINT,
  commitDelete SMALLINT,
  commitRowCount INTEGER,
  populationType INTEGER,
  progFuncId VARCHAR(10),
  schedulesFlag SMALLINT,
  multiDRLinkFlag SMALLINT
);
-- Steps are found by name.
CREATE UNIQUE INDEX businessview_name ON @PREFIX@.BusinessView (name);

-- Column maps of the steps; a renamed step carries its name into them.
CREATE TABLE @PREFIX@.map (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  typeOfMap VARCHAR(10),
  BVName VARCHAR(80),
  seqNo INTEGER,
  attr1Flags INTEGER,
  attr2Flags INTEGER,
  transName VARCHAR(80),
  iAttrCRELName VARCHAR(128)
);
-- A step's maps by its name: a checkpoint relates its default maps, a
-- rename carries the new name into them.
CREATE INDEX map_bvname ON @PREFIX@.map (BVName);

-- Run-time tables of the warehouse agents. The programs only read edition
-- (is a step running?) and rewrite the step name in all three on a rename.
CREATE TABLE @PREFIX@.edition (
  businessviewid VARCHAR(10),
  businessview VARCHAR(80),
  status INTEGER
);
CREATE TABLE @PREFIX@.logmsgs (
  msgbvname VARCHAR(80)
);
CREATE TABLE @PREFIX@.statistics (
  bvname VARCHAR(80)
);
