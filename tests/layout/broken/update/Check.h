#pragma once

#include "processor/Plugin.h"
