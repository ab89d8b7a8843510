/* Levels of a line in the host's log (the network module's hostLogText, KlcxHostLog in
 * klcx_host_log.h): 1 a failure, 4 progress. Plain C with no Windows header (readers that are
 * fuzzed natively include it); included by klcx_module.h. */
#ifndef KLCX_LOG_LEVELS_H
#define KLCX_LOG_LEVELS_H

enum {
  KLCX_LOG_FAILURE = 1,
  KLCX_LOG_PROGRESS = 4,
};

#endif /* KLCX_LOG_LEVELS_H */
