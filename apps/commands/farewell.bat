#!/bin/sh
# Shown when TUNEDECK ends.
printf '%s\n' "Thank you for playing TUNEDECK. Goodbye!"
