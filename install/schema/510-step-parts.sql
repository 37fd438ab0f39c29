-- Schedules of steps and processes. Years are held as years since 1900.
CREATE TABLE @PREFIX@.BVSchedule (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  schedType INTEGER,
  second INTEGER,
  minute INTEGER,
  hour INTEGER,
  dayOfWeek INTEGER,
  dayOfMonth INTEGER,
  monthOfYear INTEGER,
  year INTEGER,
  frequencyType INTEGER,
  datesInMonth INTEGER,
  daysInMonth INTEGER,
  endDateDay INTEGER,
  endDateMonth INTEGER,
  endDateYear INTEGER
);

-- Source correlations: one occurrence of a source table within a step.
-- Names repeat between steps, so they are not unique.
CREATE TABLE @PREFIX@.Correlation (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  correlationName VARCHAR(128)
);
-- A restart finds a correlation stored without its step and table by name.
CREATE INDEX correlation_name ON @PREFIX@.Correlation (correlationName);

-- Attribute links: a join or an expression between two columns of a step
-- or a star schema. Type holds the link kind's text.
CREATE TABLE @PREFIX@.attributelink (
  zelid VARCHAR(10) NOT NULL PRIMARY KEY,
  updated_by VARCHAR(128),
  update_ts TIMESTAMP,
  name VARCHAR(80),
  short_description VARCHAR(254),
  Type VARCHAR(40),
  OperatorExp VARCHAR(1),
  useANDSep SMALLINT,
  orderNo INTEGER,
  OperExp2 VARCHAR(10)
);
-- A restart finds a link stored without its owner and columns by its name.
CREATE INDEX attributelink_name ON @PREFIX@.attributelink (name);
