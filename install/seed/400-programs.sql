-- Program types that come with the installation. No program writes them.
--   progNum 0: a function of a library (the program needs a function name)
--   progNum 4: a stored procedure (the only type a database may hold)
INSERT INTO @PREFIX@.PROGTYPE (zelid, updated_by, update_ts, name, short_description, programType, progNum, delimiter) VALUES ('0000000001', 'ZEL', @NOW@, 'DLL', 'Function of a dynamic link library', 'Dynamic link library', 0, ',');
INSERT INTO @PREFIX@.PROGTYPE (zelid, updated_by, update_ts, name, short_description, programType, progNum, delimiter) VALUES ('0000000002', 'ZEL', @NOW@, 'EXE', 'Executable program', 'Executable', 1, ' ');
INSERT INTO @PREFIX@.PROGTYPE (zelid, updated_by, update_ts, name, short_description, programType, progNum, delimiter) VALUES ('0000000003', 'ZEL', @NOW@, 'CMD', 'Command file', 'Command program', 2, ' ');
INSERT INTO @PREFIX@.PROGTYPE (zelid, updated_by, update_ts, name, short_description, programType, progNum, delimiter) VALUES ('0000000004', 'ZEL', @NOW@, 'SCRIPT', 'Interpreted script', 'Script', 3, ' ');
INSERT INTO @PREFIX@.PROGTYPE (zelid, updated_by, update_ts, name, short_description, programType, progNum, delimiter) VALUES ('0000000005', 'ZEL', @NOW@, 'STOREDPROC', 'Stored procedure of a database', 'Stored procedure', 4, ',');
INSERT INTO @PREFIX@.PROGTYPE (zelid, updated_by, update_ts, name, short_description, programType, progNum, delimiter) VALUES ('0000000006', 'ZEL', @NOW@, 'JAVA', 'Java class', 'Java program', 5, ' ');
INSERT INTO @PREFIX@.PROGTYPE (zelid, updated_by, update_ts, name, short_description, programType, progNum, delimiter) VALUES ('0000000007', 'ZEL', @NOW@, 'NOTIFY', 'Program run after a process ends', 'Notification program', 6, ' ');

-- User functions that come with the installation. No program writes them.
INSERT INTO @PREFIX@.UserFunction (zelid, updated_by, update_ts, name, short_description) VALUES ('0000000001', 'ZEL', @NOW@, 'UFAdministration', 'Administer the warehouse');
INSERT INTO @PREFIX@.UserFunction (zelid, updated_by, update_ts, name, short_description) VALUES ('0000000002', 'ZEL', @NOW@, 'UFOperations', 'Run and monitor steps and processes');
INSERT INTO @PREFIX@.UserFunction (zelid, updated_by, update_ts, name, short_description) VALUES ('0000000003', 'ZEL', @NOW@, 'UFSources', 'Define sources and targets');
INSERT INTO @PREFIX@.UserFunction (zelid, updated_by, update_ts, name, short_description) VALUES ('0000000004', 'ZEL', @NOW@, 'UFSteps', 'Define steps and processes');
INSERT INTO @PREFIX@.UserFunction (zelid, updated_by, update_ts, name, short_description) VALUES ('0000000005', 'ZEL', @NOW@, 'UFSecurity', 'Define users and security groups');
