#include "utils/ProcessState.h"
