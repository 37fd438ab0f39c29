-- Find-attribute rows: the criteria by which the tables and columns of a
-- RYX source are searched. No program writes these rows.
--   LogicalOper: 0 first criterion, 1 AND with the criterion before
--   quotes:      1 the value is compared as a quoted text
INSERT INTO @PREFIX@.FindAttrRYX (zelid, updated_by, update_ts, name, short_description, columnName, LogicalOper, dddClass, findIdentifier, orderNo, quotes) VALUES ('0000000001', 'ZEL', @NOW@, 'TABLES_SCHEMA', 'Tables by schema', 'TABSCHEMA', 0, 'DataResource', 1, 1, 1);
INSERT INTO @PREFIX@.FindAttrRYX (zelid, updated_by, update_ts, name, short_description, columnName, LogicalOper, dddClass, findIdentifier, orderNo, quotes) VALUES ('0000000002', 'ZEL', @NOW@, 'TABLES_NAME', 'Tables by name', 'TABNAME', 1, 'DataResource', 1, 2, 1);
INSERT INTO @PREFIX@.FindAttrRYX (zelid, updated_by, update_ts, name, short_description, columnName, LogicalOper, dddClass, findIdentifier, orderNo, quotes) VALUES ('0000000003', 'ZEL', @NOW@, 'COLUMNS_SCHEMA', 'Columns by table schema', 'TABSCHEMA', 0, 'Attribute', 2, 1, 1);
INSERT INTO @PREFIX@.FindAttrRYX (zelid, updated_by, update_ts, name, short_description, columnName, LogicalOper, dddClass, findIdentifier, orderNo, quotes) VALUES ('0000000004', 'ZEL', @NOW@, 'COLUMNS_TABLE', 'Columns by table name', 'TABNAME', 1, 'Attribute', 2, 2, 1);
INSERT INTO @PREFIX@.FindAttrRYX (zelid, updated_by, update_ts, name, short_description, columnName, LogicalOper, dddClass, findIdentifier, orderNo, quotes) VALUES ('0000000005', 'ZEL', @NOW@, 'COLUMNS_NAME', 'Columns by name', 'COLNAME', 1, 'Attribute', 2, 3, 1);
