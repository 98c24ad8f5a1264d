# Sourced by the set-up and the test run: the build and the tests use Debian's own
# programs, as on a fresh machine, even where a user's PATH puts other copies first
# (a pyenv python3 without python3-pefile, a hand-installed convert).
export PATH=/usr/sbin:/usr/bin:/sbin:/bin${PATH:+:$PATH}
