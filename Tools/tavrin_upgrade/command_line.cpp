// The command line: one command per run, chosen by the first argument.
#include "tavrin_upgrade/tavrin_upgrade.h"

#include <stdlib.h>
#include <string.h>

static const char *const kUsageLines[] = {
    "input -i /dev/xxx address",
    "\tread tp info",
    "input -iu",
    "\tread tp info",
    "input -u file.hex /dev/xxx address",
    "\tupgrade firmware, don't check version",
    "input -uu file.hex",
    "\tupgrade firmware, don't check version",
    "input -uc file.hex version /dev/xxx address",
    "\tupgrade firmware, check version before write",
    "input -uuc file.hex version /dev/xxx address",
    "\tupgrade firmware, check version before write",
    "input -v",
    "\ttool version",
};

static int parameter_error()
{
    tavrin_puts("parameter error");
    return kExitUsage;
}

int tavrin_main(int argc, char **argv)
{
    int status = kExitUsage;
    if (argc < 2) {
        status = parameter_error();
    } else if (strcmp(argv[1], "-i") == 0) {
        if (argc != 4) {
            status = parameter_error();
        } else if (information(argv[2], argv[3]) < 0) {
            tavrin_puts("Read tp information fail");
            status = kExitFailure;
        } else {
            tavrin_puts("Read tp information success");
            status = kExitSuccess;
        }
    } else if (strcmp(argv[1], "-v") == 0) {
        tavrin_puts("TAVRIN UPGRADE TOOL V1.3");
        status = kExitSuccess;
    } else if (strcmp(argv[1], "-stt") == 0) {
        if (argc != 8)
            status = parameter_error();
        else
            status = sensor_self_test(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), argv[6],
                                      argv[7]) == 0
                         ? kExitSuccess
                         : kExitFailure;
    } else if (strcmp(argv[1], "-u") == 0) {
        if (argc != 5) {
            status = parameter_error();
        } else {
            tavrin_printf("Hex filename:%s\n", argv[2]);
            if (upgradefirmware(argv[2], argv[3], argv[4]) == 0) {
                tavrin_puts("Upgrade firmware fail");
                status = kExitFailure;
            } else {
                status = kExitSuccess;
            }
        }
    } else if (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-help") == 0) {
        for (const char *line : kUsageLines)
            tavrin_puts(line);
        status = kExitSuccess;
    }
    // Any other first argument prints nothing and ends as a usage error.
    fflush(tavrin_out ? tavrin_out : stdout);
    return status;
}
