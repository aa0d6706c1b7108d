#pragma once

#include "ui/Knob.h"
