// Precompiled for every test and test fixture: the library set, Qt Test, and the longer QTRY waits that every test
// source gets (test_prelude.h, otherwise given with -include).
#include "pch_qt.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include "../tests/support/test_prelude.h"
