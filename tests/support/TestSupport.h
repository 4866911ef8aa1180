#pragma once
// Everything engine tests share.
#include "tests/support/TestPhone.h"
