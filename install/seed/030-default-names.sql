-- Texts that default names of new and copied objects are made from
-- (DIRBase::getDefaultName): one base text per object type, and the words
-- of a copy's name. "%1" stands for the copied object's name: a first copy
-- of Orders is "Copy of Orders", further ones "Copy (2) of Orders" and on.
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_NEW', 'C', 0, 'New Object', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_STEP', 'C', 0, 'New Step', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_SOURCE', 'C', 0, 'New Source', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_TARGET', 'C', 0, 'New Target', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_GROUP', 'C', 0, 'New Security Group', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_USER', 'C', 0, 'New User', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_AGENTSITE', 'C', 0, 'New Agent Site', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_PROGFUNC', 'C', 0, 'New Program', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_UDPGROUP', 'C', 0, 'New Program Group', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DEFAULTNAME_PRIMKEY', 'C', 0, 'Primary Key', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DEFAULTNAME_FORKEY', 'C', 0, 'Foreign Key', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_SUBJECT', 'C', 0, 'New Subject Area', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_PROCESS', 'C', 0, 'New Process', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_STARSCHEMA', 'C', 0, 'New Star Schema', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_OLAP_CUBE', 'C', 0, 'New OLAP Cube', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'COPY_OF_NAME', 'C', 0, 'Copy of %1', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'NAME_COPY1', 'C', 0, 'Copy', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'COPY2_OF_NAME', 'C', 0, 'of %1', NULL);
