#!/bin/sh
# A PAM module's stand-in for the lock's tests (run by pam_exec with
# expose_authtok): accepts when the password on stdin is $1. With $2, waits
# for a line on that named pipe before it answers.
[ -n "$2" ] && read -r _ < "$2"
given=$(tr -d '\000')
[ "$given" = "$1" ]
