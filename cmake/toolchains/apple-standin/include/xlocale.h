/* macOS declares newlocale and the *_l functions in <xlocale.h>; glibc, which
   stands in for macOS's C headers in the cross build, has them in <locale.h>
   and <stdlib.h>. */
#pragma once
#include <locale.h>
#include <stdlib.h>
