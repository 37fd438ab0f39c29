-- Aliases: further names of steps, one row each; the alias is the row's name.
CREATE TABLE @PREFIX@.BVAlias (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254)
);
CREATE UNIQUE INDEX bvalias_name ON @PREFIX@.BVAlias (name);

-- Authorities of one security group on one step (read only here).
CREATE TABLE @PREFIX@.BVSecurity (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  AESviewAuthority INTEGER,
  readAuthority INTEGER,
  updateAuthority INTEGER
);

-- Custom calendars and their dates (read only here).
CREATE TABLE @PREFIX@.CUSTCAL (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254)
);
CREATE TABLE @PREFIX@.CALDATE (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  specificDate TIMESTAMP
);

-- Processes: groups of steps within a subject area.
CREATE TABLE @PREFIX@.Process (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  SubjectName VARCHAR(80),
  contact VARCHAR(64),
  processType INTEGER
);
CREATE UNIQUE INDEX process_name ON @PREFIX@.Process (name);

-- Subject areas: groups of processes and steps.
CREATE TABLE @PREFIX@.Subject (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  contact VARCHAR(64)
);
CREATE UNIQUE INDEX subject_name ON @PREFIX@.Subject (name);

-- Star schemas: tables and the links between their columns.
CREATE TABLE @PREFIX@.StarSchema (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  contact VARCHAR(64),
  hostdbname VARCHAR(110)
);
CREATE UNIQUE INDEX starschema_name ON @PREFIX@.StarSchema (name);

-- OLAP cubes, related to the steps that refer to them.
CREATE TABLE @PREFIX@.OLAPCube (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  contact VARCHAR(64)
);
CREATE UNIQUE INDEX olapcube_name ON @PREFIX@.OLAPCube (name);

-- The run-time tables also name the process of each row; a renamed process
-- carries its new name into them. Each column stands on its own line, so it
-- gets the byte-length check of every text column.
ALTER TABLE @PREFIX@.edition ADD COLUMN
  processname VARCHAR(80)
;
ALTER TABLE @PREFIX@.logmsgs ADD COLUMN
  processname VARCHAR(80)
;
ALTER TABLE @PREFIX@.statistics ADD COLUMN
  processname VARCHAR(80)
;
