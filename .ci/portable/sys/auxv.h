/* Linux only: a build as other systems see the sources must not include it.
   CHAINCOUNT_KEEP_AUXV lets it through, for the builds with one Linux part missing alone. */
#ifdef CHAINCOUNT_KEEP_AUXV
#include_next <sys/auxv.h>
#else
#error "sys/auxv.h is Linux only"
#endif
