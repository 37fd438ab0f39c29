-- National-language texts of the enumerations: one text value per key of
-- the database types and subtypes, file formats and creation types. The
-- configuration keeps names of at most 20 characters, so the two longer keys
-- (IR_SDBTYPE_TOLVANECISC, IR_SDBTYPE_TOLVANERISC) are stored cut to 20.
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_RYX_FAMILY', 'C', 0, 'RYX Family', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_ORACLE', 'C', 0, 'Oracle', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_SYBASE', 'C', 0, 'Sybase', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_MICROSOFT', 'C', 0, 'Microsoft SQLServer', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_BREVIK', 'C', 0, 'Brevik', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_GENERIC', 'C', 0, 'Generic ODBC', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_FLATFILE', 'C', 0, 'Flat File LAN', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_PLOD', 'C', 0, 'PLOD', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_TYB', 'C', 0, 'TYB', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_SAP', 'C', 0, 'SAP', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_DBTYPE_WEB', 'C', 0, 'WEB', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_PELLIS', 'C', 0, 'RYX/Pellis', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_OSQ7K', 'C', 0, 'RYX Korv', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_TOLVANECI', 'C', 0, 'Tolvane CISC', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_TOLVANERI', 'C', 0, 'Tolvane RISC', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_DARRO', 'C', 0, 'RYX/Morvin', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_HPUX', 'C', 0, 'RYX HP', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_SUN', 'C', 0, 'RYX SUN', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_NT', 'C', 0, 'RYX NT', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_SABREL', 'C', 0, 'RYX Sabrel', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_SCO', 'C', 0, 'RYX SCO', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_HURNE', 'C', 0, 'RYX Hurne', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_WENDIX', 'C', 0, 'RYX Wendix', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_RYXFAMILY', 'C', 0, 'RYX Family', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_ZENDRA', 'C', 0, 'Zendra', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_LINUX', 'C', 0, 'RYX LINUX', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_BRINDOR', 'C', 0, 'RYX Carrowen', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_ORACLE', 'C', 0, 'Oracle', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_SYBASE', 'C', 0, 'Sybase', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_MICROSOFT', 'C', 0, 'Microsoft SQLServer', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_BREVIK', 'C', 0, 'Brevik', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_PLOD', 'C', 0, 'PLOD', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_TYB', 'C', 0, 'TYB', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_FFLOCAL', 'C', 0, 'Flat File LAN Local Command', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_FFREMOTE', 'C', 0, 'Flat File LAN FTP Copy', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_SAP', 'C', 0, 'SAP', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'IR_SDBTYPE_WEB', 'C', 0, 'WEB', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DR_COMMA_SEPARATED', 'C', 0, 'Comma', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DR_FIXED_FORMAT', 'C', 0, 'Fixed', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DR_TAB_DELIMITED', 'C', 0, 'Tab', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DR_CHAR_DELIMITED', 'C', 0, 'Character', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DR_MANUAL', 'C', 0, 'Manual', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DR_IMPORTDDL', 'C', 0, 'Catalog Import', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DR_IMPORTFENNICK', 'C', 0, 'Import Fennick', NULL);
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DR_WAREHOUSE', 'C', 0, 'Stelvar', NULL);
