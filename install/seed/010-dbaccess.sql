-- The control database counts as a recent workstation database, so the
-- large name limits apply.
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DBTYPE', 'C', 0, 'RYX/NT', 'DBTYPE');
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'DBVERSION', 'C', 0, '07.01.0000', 'DBVERSION');
-- Trace levels per component; 0 writes no trace.
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'TRACELVL', 'I', 0, NULL, 'TRACELVL');
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('RTK', 'TRACELVL', 'I', 0, NULL, 'TRACELVL');
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('Agent', 'TRACELVL', 'I', 0, NULL, 'TRACELVL');
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('KXOdbc', 'TRACELVL', 'I', 0, NULL, 'TRACELVL');
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('Log', 'TRACELVL', 'I', 0, NULL, 'TRACELVL');
-- Defaults of exported steps that keep no retry settings of their own.
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'MIGRATELEVEL', 'C', 0, '0', 'MIGRATELEVEL');
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'RETRY_INTERVAL', 'I', 5, NULL, 'RETRY_INTERVAL');
INSERT INTO @PREFIX@.configuration (component, name, type, value_int, value_char, short_name) VALUES ('DDD', 'RETRY_COUNT', 'I', 3, NULL, 'RETRY_COUNT');
