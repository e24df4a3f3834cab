-- The deck of the demo scale (./scripts/run), served by weighbridge-device-sim
-- on 127.0.0.1: its two cameras (ports 18081 and 18082, no account), the plate
-- listener the simulator pushes readings to, and its Modbus TCP module
-- (coils 0-3 the lights, 4-5 the barriers, input 0 a beam).
INSERT INTO devices (scale, kind, name, address, user_name, options, enabled)
  VALUES (1, 'camera', 'كاميرا المدخل', 'http://127.0.0.1:18081/snapshot.jpg', NULL, '', 1);
INSERT INTO devices (scale, kind, name, address, user_name, options, enabled)
  VALUES (1, 'camera', 'كاميرا المخرج', 'http://127.0.0.1:18082/snapshot.jpg', NULL, '', 1);
INSERT INTO devices (scale, kind, name, address, user_name, options, enabled)
  VALUES (1, 'plate', 'قارئ اللوحات', '127.0.0.1:18090', NULL, '', 1);
INSERT INTO devices (scale, kind, name, address, user_name, options, enabled)
  VALUES (1, 'modbus', 'الإشارات والحواجز', '127.0.0.1:15020', NULL,
          'beams=0;entry_barrier=4;entry_green=0;entry_red=1;exit_barrier=5;exit_green=2;exit_red=3;threshold=200;unit=1', 1);
