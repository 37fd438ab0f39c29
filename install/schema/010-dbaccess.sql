-- Configuration values, read once at start-up by component and name.
CREATE TABLE @PREFIX@.configuration (
  component VARCHAR(10) NOT NULL,
  name VARCHAR(20) NOT NULL,
  type VARCHAR(1) NOT NULL,
  value_int INTEGER,
  value_char VARCHAR(254),
  short_name VARCHAR(19)
);

-- Long texts of objects, keyed by name and owner id.
CREATE TABLE @PREFIX@.ZELSTRINGS (
  name VARCHAR(20) NOT NULL,
  zelid VARCHAR(10) NOT NULL,
  seqno SMALLINT NOT NULL,
  text @CLOB@,
  PRIMARY KEY (name, zelid, seqno)
);

-- Byte blocks of objects in chunks of at most 128000 bytes.
CREATE TABLE @PREFIX@.BINARYDATA (
  name VARCHAR(20) NOT NULL,
  zelid VARCHAR(10) NOT NULL,
  seqno SMALLINT NOT NULL,
  data @BLOB@,
  PRIMARY KEY (name, zelid, seqno)
);

-- One row per link between two objects; a link is stored once, so a second
-- row for the same pair is refused as a duplicate key.
CREATE TABLE @PREFIX@.RELATIONSHIP (
  relation_name VARCHAR(20) NOT NULL,
  source_zelid VARCHAR(10) NOT NULL,
  target_zelid VARCHAR(10) NOT NULL
);
CREATE UNIQUE INDEX relationship_source ON @PREFIX@.RELATIONSHIP (relation_name, source_zelid, target_zelid);
CREATE INDEX relationship_target ON @PREFIX@.RELATIONSHIP (relation_name, target_zelid, source_zelid);

-- The last id handed out per object table (named in lower case, without
-- the prefix; process, starschema and olapcube share the row 'process').
-- New ids are reserved here in blocks, so writers that run side by side
-- never draw the same id.
CREATE TABLE @PREFIX@.ZELIDS (
  table_name VARCHAR(128) NOT NULL PRIMARY KEY,
  last_id VARCHAR(10) NOT NULL
);
