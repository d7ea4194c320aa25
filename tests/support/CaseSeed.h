#pragma once

#include <QRandomGenerator>

// The generator of one test function's random cases (or one row's), seeded from
// QUILLMOOR_TEST_SEED when it is set and from a fresh seed otherwise. When the function fails
// the seed is printed, and running it again with the variable set to that seed draws the same
// cases: each function seeds its own generator, so its draws do not depend on what ran before.
// A value of the variable that is not a seed ends the test program.
class TCaseSeed
{
public:
    TCaseSeed();
    ~TCaseSeed();
    TCaseSeed(const TCaseSeed&) = delete;
    TCaseSeed& operator=(const TCaseSeed&) = delete;

    QRandomGenerator& Generator() { return FGenerator; }

private:
    quint32 FSeed;
    QRandomGenerator FGenerator;
};
