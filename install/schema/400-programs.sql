-- Agent sites: the hosts on which the agent runs steps and programs.
CREATE TABLE @PREFIX@.AgentSite (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  siteOS INTEGER,
  siteHostName VARCHAR(200),
  siteUserId VARCHAR(128),
  sitePassword VARCHAR(14),
  KXdefault SMALLINT,
  BinarySitePassword @BLOB@,
  encrypted INTEGER,
  contact VARCHAR(64),
  moduleName VARCHAR(254)
);
CREATE UNIQUE INDEX agentsite_name ON @PREFIX@.AgentSite (name);

-- User functions: named functions that security groups give access to.
CREATE TABLE @PREFIX@.UserFunction (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254)
);
CREATE UNIQUE INDEX userfunction_name ON @PREFIX@.UserFunction (name);

-- Program types; the rows come with the installation.
CREATE TABLE @PREFIX@.PROGTYPE (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  programType VARCHAR(100),
  progNum INTEGER,
  delimiter VARCHAR(100)
);

-- Parameters of program definitions and program instances.
CREATE TABLE @PREFIX@.ProgParm (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  orderNo INTEGER,
  parmData VARCHAR(240),
  KXProgKey INTEGER,
  parmDataLong VARCHAR(3000),
  BinaryPassword @BLOB@,
  parmDataType VARCHAR(10),
  notifyCondition INTEGER
);
-- A parameter's check of its order number reads the rows of that number.
CREATE INDEX progparm_order ON @PREFIX@.ProgParm (orderNo);

-- Program definitions (uniqueKey "ProgFunc") and the program instances of
-- steps (uniqueKey: the step's id and "AggreFunc" or "TrigFunc").
CREATE TABLE @PREFIX@.ProgFunc2 (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  programName VARCHAR(240),
  funcName VARCHAR(80),
  uniqueKey VARCHAR(80),
  contact VARCHAR(64),
  userid VARCHAR(128),
  VBForm VARCHAR(50),
  MOXDefined INTEGER,
  beanClassName VARCHAR(254)
);
CREATE UNIQUE INDEX progfunc2_name ON @PREFIX@.ProgFunc2 (name, uniqueKey);

-- Program groups.
CREATE TABLE @PREFIX@.UDPGROUP (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  KXdefaultGroup INTEGER,
  contact VARCHAR(64),
  MOXDefined INTEGER,
  icon VARCHAR(10),
  groupType INTEGER,
  orderNo INTEGER
);
CREATE UNIQUE INDEX udpgroup_name ON @PREFIX@.UDPGROUP (name);

-- Users of the warehouse.
CREATE TABLE @PREFIX@.KXUser (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  userid VARCHAR(128),
  password VARCHAR(20),
  lockOutInd INTEGER,
  KXdefault SMALLINT,
  BinaryPassword @BLOB@,
  encrypted SMALLINT,
  EmailAddress VARCHAR(512),
  MailServer VARCHAR(255),
  contact VARCHAR(64)
);
CREATE UNIQUE INDEX kxuser_name ON @PREFIX@.KXUser (name);
-- Users are looked up by their user id.
CREATE INDEX kxuser_userid ON @PREFIX@.KXUser (userid);

-- Security groups.
CREATE TABLE @PREFIX@.SecurityGroup (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  KXdefault SMALLINT,
  contact VARCHAR(64)
);
CREATE UNIQUE INDEX securitygroup_name ON @PREFIX@.SecurityGroup (name);
