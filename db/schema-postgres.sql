-- The delivered weighbridge database (PostgreSQL), the same tables, columns,
-- column order, defaults, view and indexes as schema.sql. Every name is
-- written unquoted, so the server folds it to lower case and the statements
-- of the application match it whatever case they use. weighbridge-initdb
-- runs this file in one transaction; each statement ends with ";" at the end
-- of a line and holds no other ";".

-- Operator names compare and sort without regard to case, as on SQLite.
CREATE COLLATION nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false);

-- Weighing records: weight (completed), Tempweight (pending) and Fixedweight
-- (fixed first weights) share one column layout in one order, so rows move
-- between them as whole-row copies (INSERT INTO weight SELECT * FROM ...).
-- The four time-of-day columns are text: they receive both the formatted
-- "hh:mm AM" text and the canonical "HH:mm:ss" of a bound time.
CREATE TABLE weight (
  ID             INTEGER NOT NULL DEFAULT 0 CHECK (ID >= 0),
  Cust_Name      TEXT,
  Driver_Name    TEXT,
  Car_Type       TEXT,
  Cargo          TEXT,
  City           TEXT,
  Rmk            TEXT,
  Car_No         TEXT,
  Mak_No         TEXT,
  In_Out_ext     SMALLINT DEFAULT 0,
  Car_W1         DOUBLE PRECISION DEFAULT 0,
  Car_Date1      DATE,
  Car_Time1      TEXT,
  Mak_W1         DOUBLE PRECISION DEFAULT 0,
  Mak_Date1      DATE,
  Mak_Time1      TEXT,
  Car_W2         DOUBLE PRECISION DEFAULT 0,
  Car_Date2      DATE,
  Car_Time2      TEXT,
  Mak_W2         DOUBLE PRECISION DEFAULT 0,
  Mak_Date2      DATE,
  Mak_Time2      TEXT,
  Car_Net        DOUBLE PRECISION DEFAULT 0,
  Mak_Net        DOUBLE PRECISION DEFAULT 0,
  Total          DOUBLE PRECISION DEFAULT 0,
  ContainerName  TEXT,
  ContainerCount DOUBLE PRECISION DEFAULT 0,
  FIRST_USER     INTEGER DEFAULT 0,
  SECOND_USER    INTEGER DEFAULT 0,
  del            SMALLINT DEFAULT 0,
  WNow           TIMESTAMP(0),
  Field1         TEXT DEFAULT '0',
  Field2         TEXT DEFAULT '0'
);
CREATE TABLE Tempweight (
  ID             INTEGER NOT NULL DEFAULT 0 CHECK (ID >= 0),
  Cust_Name      TEXT,
  Driver_Name    TEXT,
  Car_Type       TEXT,
  Cargo          TEXT,
  City           TEXT,
  Rmk            TEXT,
  Car_No         TEXT,
  Mak_No         TEXT,
  In_Out_ext     SMALLINT DEFAULT 0,
  Car_W1         DOUBLE PRECISION DEFAULT 0,
  Car_Date1      DATE,
  Car_Time1      TEXT,
  Mak_W1         DOUBLE PRECISION DEFAULT 0,
  Mak_Date1      DATE,
  Mak_Time1      TEXT,
  Car_W2         DOUBLE PRECISION DEFAULT 0,
  Car_Date2      DATE,
  Car_Time2      TEXT,
  Mak_W2         DOUBLE PRECISION DEFAULT 0,
  Mak_Date2      DATE,
  Mak_Time2      TEXT,
  Car_Net        DOUBLE PRECISION DEFAULT 0,
  Mak_Net        DOUBLE PRECISION DEFAULT 0,
  Total          DOUBLE PRECISION DEFAULT 0,
  ContainerName  TEXT,
  ContainerCount DOUBLE PRECISION DEFAULT 0,
  FIRST_USER     INTEGER DEFAULT 0,
  SECOND_USER    INTEGER DEFAULT 0,
  del            SMALLINT DEFAULT 0,
  WNow           TIMESTAMP(0),
  Field1         TEXT DEFAULT '0',
  Field2         TEXT DEFAULT '0'
);
CREATE TABLE Fixedweight (
  ID             INTEGER NOT NULL DEFAULT 0 CHECK (ID >= 0),
  Cust_Name      TEXT,
  Driver_Name    TEXT,
  Car_Type       TEXT,
  Cargo          TEXT,
  City           TEXT,
  Rmk            TEXT,
  Car_No         TEXT,
  Mak_No         TEXT,
  In_Out_ext     SMALLINT DEFAULT 0,
  Car_W1         DOUBLE PRECISION DEFAULT 0,
  Car_Date1      DATE,
  Car_Time1      TEXT,
  Mak_W1         DOUBLE PRECISION DEFAULT 0,
  Mak_Date1      DATE,
  Mak_Time1      TEXT,
  Car_W2         DOUBLE PRECISION DEFAULT 0,
  Car_Date2      DATE,
  Car_Time2      TEXT,
  Mak_W2         DOUBLE PRECISION DEFAULT 0,
  Mak_Date2      DATE,
  Mak_Time2      TEXT,
  Car_Net        DOUBLE PRECISION DEFAULT 0,
  Mak_Net        DOUBLE PRECISION DEFAULT 0,
  Total          DOUBLE PRECISION DEFAULT 0,
  ContainerName  TEXT,
  ContainerCount DOUBLE PRECISION DEFAULT 0,
  FIRST_USER     INTEGER DEFAULT 0,
  SECOND_USER    INTEGER DEFAULT 0,
  del            SMALLINT DEFAULT 0,
  WNow           TIMESTAMP(0),
  Field1         TEXT DEFAULT '0',
  Field2         TEXT DEFAULT '0'
);

-- Ticket numbers are unique among completed and among pending tickets;
-- max(ID) reads the end of these indexes instead of scanning.
CREATE UNIQUE INDEX weight_id ON weight (ID);
CREATE UNIQUE INDEX tempweight_id ON Tempweight (ID);
CREATE INDEX weight_wnow ON weight (WNow);
CREATE INDEX weight_car_no ON weight (Car_No);
CREATE INDEX tempweight_car_no ON Tempweight (Car_No);
CREATE INDEX fixedweight_car_no ON Fixedweight (Car_No);
-- The choice lists of the screens step along these, one seek per value.
CREATE INDEX weight_car_type ON weight (Car_Type);
CREATE INDEX weight_active_car_no ON weight (del, Car_No);
CREATE INDEX weight_active_cust_name ON weight (del, Cust_Name);
CREATE INDEX weight_active_cargo ON weight (del, Cargo);

-- Car numbers of every pending or fixed-weight vehicle.
CREATE VIEW vTempweight AS
  SELECT Car_No AS Car_no FROM Tempweight
  UNION
  SELECT Car_No AS Car_no FROM Fixedweight;

CREATE TABLE users (
  ID        INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  User_Name TEXT COLLATE nocase,
  User_PWD  TEXT,
  User_Perm SMALLINT DEFAULT 1
);

CREATE TABLE setting (
  Com_Name  TEXT,
  Com_Name2 TEXT
);

CREATE TABLE TblScaleSetting (
  Unit         TEXT,
  DIGICOUNT    SMALLINT DEFAULT 6,
  port         SMALLINT DEFAULT 1,
  Scale_String TEXT,
  BeforeWeight TEXT,
  AfterWeight  TEXT,
  WaitBuffer   INTEGER DEFAULT 0
);

CREATE TABLE Scales (
  ID               INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  SCAL_DESCRIPTION TEXT,
  PORT_NO          SMALLINT DEFAULT 1,
  Unit             TEXT,
  Digi_LEN         SMALLINT DEFAULT 6,
  Comm_String      TEXT
);

CREATE TABLE custmers (
  ID   INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  Name TEXT
);
CREATE TABLE Drivers (
  ID   INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  Name TEXT
);
CREATE TABLE ComboTbl (
  ID   INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  City TEXT
);
CREATE TABLE cargo (
  ID    INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  Cargo TEXT
);
CREATE TABLE TblContainer (
  ID         INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  FContainer TEXT
);

-- Who changed what: one row in the same transaction as each audited change.
CREATE TABLE auditlog (
  ID           INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  Act_Time     TIMESTAMP(0),
  User_ID      INTEGER,
  User_Name    TEXT,
  Action       TEXT,
  Ticket_No    INTEGER,
  Car_No       TEXT,
  Before_Value TEXT,
  After_Value  TEXT
);
CREATE INDEX auditlog_time ON auditlog (Act_Time);
CREATE INDEX auditlog_action ON auditlog (Action, ID);
CREATE INDEX auditlog_car_no ON auditlog (Car_No, ID);
CREATE INDEX auditlog_ticket ON auditlog (Ticket_No, Action);
