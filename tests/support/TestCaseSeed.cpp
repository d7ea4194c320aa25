/*
 * Checks both ways of choosing a seed: with a number in the variable, two generators must match
 * one seeded directly; with none, two must differ. The tests change the environment of their own
 * process, so the outer value is noted before each row and put back after it.
 */
#include "CaseSeed.h"

#include <QTest>

#include <optional>

class TestCaseSeed : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void seedFromTheVariableReplaysTheDraws_data();
    void seedFromTheVariableReplaysTheDraws();
    void withoutASeedEachDrawsAfresh_data();
    void withoutASeedEachDrawsAfresh();

private:
    // The variable as the run was started with: a replay of the whole run sets it.
    std::optional<QByteArray> FOuterSeed;
};

void TestCaseSeed::init()
{
    // Asks whether it is set, not whether it is empty, so that an outer value set to nothing is
    // also put back as it was.
    if (qEnvironmentVariableIsSet("QUILLMOOR_TEST_SEED"))
        FOuterSeed = qgetenv("QUILLMOOR_TEST_SEED");
}

void TestCaseSeed::cleanup()
{
    if (FOuterSeed)
        qputenv("QUILLMOOR_TEST_SEED", *FOuterSeed);
    else
        qunsetenv("QUILLMOOR_TEST_SEED");
    // The same object serves every row and init assigns only when the variable is set, so a value
    // left here could be restored wrongly later.
    FOuterSeed.reset();
}

void TestCaseSeed::seedFromTheVariableReplaysTheDraws_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<quint32>("seed");
    // Zero is a seed like any other, not a sign that none was given.
    QTest::newRow("zero") << QByteArray("0") << 0u;
    QTest::newRow("a printed seed") << QByteArray("707398434") << 707398434u;
    // This is 2^32 - 1; one more would not fit quint32 and would end the program in qFatal.
    QTest::newRow("the largest") << QByteArray("4294967295") << 4294967295u;
}

void TestCaseSeed::seedFromTheVariableReplaysTheDraws()
{
    QFETCH(QByteArray, variable);
    QFETCH(quint32, seed);
    qputenv("QUILLMOOR_TEST_SEED", variable);
    TCaseSeed first;
    TCaseSeed again;
    QRandomGenerator expected(seed);
    for (int draw = 0; draw < 5; ++draw) {
        const quint32 value = expected.generate();
        QCOMPARE(first.Generator().generate(), value);
        QCOMPARE(again.Generator().generate(), value);
    }
}

void TestCaseSeed::withoutASeedEachDrawsAfresh_data()
{
    QTest::addColumn<bool>("setEmpty");
    QTest::newRow("variable not set") << false;
    QTest::newRow("variable empty") << true;
}

void TestCaseSeed::withoutASeedEachDrawsAfresh()
{
    QFETCH(bool, setEmpty);
    if (setEmpty)
        qputenv("QUILLMOOR_TEST_SEED", "");
    else
        qunsetenv("QUILLMOOR_TEST_SEED");
    TCaseSeed first;
    TCaseSeed second;
    // Two seeds alike come once in four billion runs; a fixed or shared seed every time.
    QVERIFY(first.Generator().generate64() != second.Generator().generate64());
}

QTEST_GUILESS_MAIN(TestCaseSeed)
#include "TestCaseSeed.moc"
