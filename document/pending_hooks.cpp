// Stand-ins for operations of document families that are not built yet: each is declared in its
// family's header and defined here as doing nothing, until the family's own source defines it and the
// stand-in goes.
#include "document/dorndoc.h"
