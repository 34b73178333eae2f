// The static program: everything lives in the tavrin_upgrade_core library.
#include "tavrin_upgrade/tavrin_upgrade.h"

int main(int argc, char **argv)
{
    return tavrin_main(argc, argv);
}
