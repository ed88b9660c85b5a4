#!/bin/bash
# The tests' payload: removes what install.sh unpacked.
rm -rf /tmp/tessaline-payload-proof/product
