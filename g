:FILE.in.tag
:LOG.in.tag
:RC.13265/0
:MESSAGE.The command line is not valid; the run did not start. The argument FEEDBACK=g gives an option that an earlier argument gave already; each option is given once.
