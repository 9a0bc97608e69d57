-- orders: exported by tessel from orders.dbf
SET client_encoding = 'UTF8';
BEGIN;
CREATE TABLE "orders" ("orderno" integer, "custid" varchar(6), "ordered" date, "shipped" date, "amount" numeric(12,2), "status" varchar(10));
COPY "orders" ("orderno", "custid", "ordered", "shipped", "amount", "status") FROM stdin;
1001	C001	2024-01-05	2024-01-08	245.90	shipped
1002	C003	2024-01-07	2024-01-15	1830.00	shipped
1003	C002	2024-01-12	2024-01-13	99.99	shipped
1004	C005	2024-01-20	2024-01-22	12.50	shipped
1005	C001	2024-02-03	2024-02-06	310.00	shipped
1006	C006	2024-02-11	2024-02-19	7420.35	shipped
1008	C008	2024-02-29	2024-03-04	120.00	returned
1009	C010	2024-03-01	2024-03-05	77.25	shipped
1010	C011	2024-03-18	2024-04-02	2300.00	shipped
1011	C003	2024-04-04	2024-04-10	960.40	shipped
1012	C002	2024-04-15	\N	149.00	open
1013	C006	2024-05-02	2024-05-09	5125.00	shipped
1014	C007	2024-05-17	2024-05-20	434.10	shipped
1015	C001	2024-06-01	\N	694.60	open
1016	C005	2024-06-03	\N	29.50	open
\.
CREATE UNIQUE INDEX "orders_orderno" ON "orders" ("orderno");
COMMIT;
