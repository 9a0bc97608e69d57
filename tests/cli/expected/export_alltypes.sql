-- alltypes: exported by tessel from allTypes.dbf
SET client_encoding = 'UTF8';
BEGIN;
DROP TABLE IF EXISTS "alltypes";
CREATE TABLE "alltypes" ("_deleted" boolean, "name" varchar(20), "amount" numeric(12,2), "ratio" numeric(10,4), "born" date, "stamp" timestamp, "active" boolean, "note" text, "qty" integer, "weight" double precision, "price" numeric(19,4), "pic" bytea, "code" bytea, "blob" bytea, "optnum" integer);
COPY "alltypes" ("_deleted", "name", "amount", "ratio", "born", "stamp", "active", "note", "qty", "weight", "price", "pic", "code", "blob", "optnum") FROM stdin;
f	Dcpoiqnmekrssy	-2500.00	0.0000	1940-01-01	2010-01-01 00:00:00	f	Memo text for record 1.\r\nSecond line.	-500000	-3.250	-20.0000	\\x67656E6572616C2D6669656C642D6279746573	\\x0102FF007A30	\\x000102FE00	0
f	Jbqcwwlzjwpapilzi	-154.33	0.1429	1945-06-23	2011-02-03 02:05:06	t	Memo text for record 2.\r\nSecond line.	-400000	-1.750	-10.1111	\\x	\\x0102FF007A31	\\x	11
f	Bmxgzawbpysxrgdqtb	2191.34	0.2857	1950-12-14	2012-03-05 04:10:12	f		-300000	-0.250	0.2222	\\x	\\x0102FF007A32	\\x000102FE02	22
f	Eitfnxmwmmrlhurscxp	4537.01	0.4286	1956-06-05	2013-04-07 06:15:18	t	Memo text for record 4.\r\nSecond line.	-200000	1.250	10.3333	\\x	\\x0102FF007A33	\\x	\N
t	Vxvfvnercfqa	6882.68	0.5714	1961-11-26	2014-05-09 08:20:24	f	Memo text for record 5.\r\nSecond line.	-100000	2.750	20.4444	\\x	\\x0102FF007A34	\\x000102FE04	44
f	Lwilodpqnjhgr	-771.65	0.7143	1967-05-19	2015-06-11 10:25:30	t		0	4.250	30.5555	\\x	\\x0102FF007A35	\\x	55
f	Bjhgwfpmjpapezifec	1574.02	0.8571	1972-11-08	2016-07-13 12:30:36	f	Memo text for record 7.\r\nSecond line.	100000	5.750	40.6666	\\x	\\x0102FF007A36	\\x000102FE06	66
f	Vqzhpeencctiegkif	3919.69	1.0000	1978-05-01	2017-08-15 14:35:42	t	Memo text for record 8.\r\nSecond line.	200000	7.250	50.7777	\\x	\\x0102FF007A37	\\x	\N
f	Uvgzbuqlm	6265.36	1.1429	1983-10-22	2018-09-17 16:40:48	f		300000	8.750	60.8888	\\x	\\x0102FF007A38	\\x000102FE08	88
f	Olqxgmsskpyyuqhlb	-1388.97	1.2857	1989-04-13	2019-10-19 18:45:54	t	Memo text for record 10.\r\nSecond line.	400000	10.250	70.9999	\\x	\\x0102FF007A39	\\x	99
\.
CREATE INDEX "alltypes_amount" ON "alltypes" ("amount");
COMMIT;
