; The doors of the Zebra Crossing for the door bulletin: the first word is
; looked for in the door lines of the logs (in any case; an underscore
; stands for a blank), the rest of the line is what callers see.
LORD         Legend of the Red Dragon
TRIVIA       Zebra Trivia
DOS_SHELL    The sysop's DOS shell
