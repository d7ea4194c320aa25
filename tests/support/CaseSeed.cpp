/*
 * Picks a seed when the object is built, keeps it beside the generator, and prints it on
 * destruction if the current test has failed.
 */
#include "CaseSeed.h"

#include <QTest>

#include <limits>

namespace {

const char* const SeedVariable = "QUILLMOOR_TEST_SEED";

quint32 ChosenSeed()
{
    // Set but empty counts as not set here; toUInt would refuse the empty text.
    if (qEnvironmentVariableIsEmpty(SeedVariable))
        return QRandomGenerator::system()->generate();
    const QString text = qEnvironmentVariable(SeedVariable);
    bool isNumber = false;
    const quint32 seed = text.toUInt(&isNumber);
    // A replay that quietly drew other cases would look like a fault that went away.
    if (!isNumber)
        qFatal("%s=%s is not a seed (a whole number from 0 to %u)", SeedVariable, qPrintable(text),
               std::numeric_limits<quint32>::max());
    return seed;
}

} // namespace

// FSeed is declared before FGenerator, so it is ready when the generator takes it.
TCaseSeed::TCaseSeed() : FSeed(ChosenSeed()), FGenerator(FSeed) {}

TCaseSeed::~TCaseSeed()
{
    if (QTest::currentTestFailed())
        qInfo("random cases drawn with seed %u: %s=%u replays them", FSeed, SeedVariable, FSeed);
}
