#include "installation/generator.h"
