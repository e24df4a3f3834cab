#include "common/numeric.h"
#include "data/numbering.h"
#include "data/recordset.h"
#include "data/savedqueries.h"
#include "data/schema.h"
#include "support/testdb.h"

#include <QtTest>

using namespace wb;
using wb::test::TestDb;

class TestData : public QObject {
    Q_OBJECT
private slots:
    void numbering_data();
    void numbering();
    void smoke();
};

void TestData::numbering_data() {}
void TestData::numbering() {
    TestDb t;
    QCOMPARE(GetId(t.db()), 1);
}
void TestData::smoke() {}

QTEST_GUILESS_MAIN(TestData)
#include "test_data.moc"
