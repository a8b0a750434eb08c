#pragma once
// Included ahead of every test source. QTRY_COMPARE and QTRY_VERIFY wait 5 s by default, which a loaded
// machine running the sanitizer build can exceed for an answer that normally takes a few milliseconds. Give
// them 30 s: a passing test still ends as soon as the condition holds, a failing one only takes longer.
#include <QtTest/qtestcase.h>

#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
