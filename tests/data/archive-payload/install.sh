#!/bin/bash
# The tests' payload with an archive made beforehand; it is laid out, never run.
echo "*** ABORTED ***"
exit 1
