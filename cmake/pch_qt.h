// Precompiled for every Qt library of the application: the Qt modules they use and the standard headers they share.
// Only a build-time aid: every source still includes what it uses.
#include <QtCore/QtCore>
#include <QtGui/QtGui>
#include <QtNetwork/QtNetwork>
#include <QtWidgets/QtWidgets>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
