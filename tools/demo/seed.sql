-- Lists and scale settings of the demo database (./scripts/run).
INSERT INTO custmers (Name) VALUES ('شركة النيل للمقاولات');
INSERT INTO custmers (Name) VALUES ('مؤسسة الأمل للتجارة');
INSERT INTO custmers (Name) VALUES ('مصنع الدلتا للحديد');
INSERT INTO custmers (Name) VALUES ('شركة الصعيد للأسمنت');
INSERT INTO Drivers (Name) VALUES ('محمد عبد الله');
INSERT INTO Drivers (Name) VALUES ('أحمد السيد');
INSERT INTO Drivers (Name) VALUES ('محمود حسن');
INSERT INTO ComboTbl (City) VALUES ('القاهرة');
INSERT INTO ComboTbl (City) VALUES ('الإسكندرية');
INSERT INTO ComboTbl (City) VALUES ('أسيوط');
INSERT INTO ComboTbl (City) VALUES ('السويس');
INSERT INTO cargo (Cargo) VALUES ('رمل');
INSERT INTO cargo (Cargo) VALUES ('زلط');
INSERT INTO cargo (Cargo) VALUES ('حديد تسليح');
INSERT INTO cargo (Cargo) VALUES ('أسمنت');
INSERT INTO cargo (Cargo) VALUES ('قمح');
INSERT INTO TblContainer (FContainer) VALUES ('حاوية 20 قدم');
INSERT INTO TblContainer (FContainer) VALUES ('حاوية 40 قدم');
-- The demo indicator sends "ST,GS,+012500kg": the weight follows "GS," in 7 characters.
UPDATE TblScaleSetting SET Unit = 'kg', DIGICOUNT = 7, port = 1, Scale_String = '9600,n,8,1',
  BeforeWeight = 'GS,', AfterWeight = '', WaitBuffer = 0;
UPDATE setting SET Com_Name = 'شركة الموازين الحديثة', Com_Name2 = 'إدارة الميزان - البوابة الرئيسية';
