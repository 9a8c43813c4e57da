#!/bin/sh
# Runs the engine given as argument with one search thread, whatever "cores" the GUI asks
# for: the opponent of a cores-N engine in a match between the two.
sed -u 's/^cores [0-9]*/cores 1/' | exec "$1"
