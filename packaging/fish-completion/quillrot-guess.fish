# Fish completion for quillrot-guess: its options, and the names of files. It reads the
# command line by the guess's own rules, as the bash completion does: a long option
# may be shortened to any start that names it alone, short options may be bundled, and
# the first one in a bundle that takes a value takes the rest of the word, or the next
# word when it ends the bundle.

# Whether the option given, as typed, wants the next word as its value.
function __quillrot_guess_wants_value --argument-names word
    set -l longs top crib decode quiet help version
    set -l value_longs top crib
    if string match -q -- '--*' $word
        set -l name (string sub --start 3 -- $word)
        string match -q -- '*=*' $name; and return 1
        set -l found
        for long in $longs
            if test $long = "$name"
                set found $long
                break
            end
            if string match -q -- "$name*" $long
                # A start that two options share names neither.
                test -n "$found"; and return 1
                set found $long
            end
        end
        test -n "$found"; and contains -- $found $value_longs
        return
    end
    # In a bundle the first option that takes a value ends the options; only when it is
    # the bundle's last letter is its value the next word.
    set -l value_shorts n c
    set -l letters (string split '' -- $word)
    for i in (seq 2 (count $letters))
        if contains -- $letters[$i] $value_shorts
            test $i -eq (count $letters)
            return
        end
    end
    return 1
end

# What the word at the cursor is: "value" when an option's value, "option" when an
# option may be, and otherwise "file".
function __quillrot_guess_expects
    set -l before (commandline -opc)
    set -l cur (commandline -ct)
    set -l value 0
    set -l ended 0
    for word in $before[2..-1]
        if test $value -eq 1
            set value 0
        else if test $ended -eq 0
            if test "$word" = --
                set ended 1
            else if string match -q -- '-?*' $word; and __quillrot_guess_wants_value $word
                set value 1
            end
        end
    end
    if test $value -eq 1; or begin
            test $ended -eq 0; and string match -q -- '--*=*' $cur
        end
        echo value
    else if test $ended -eq 0; and string match -q -- '-*' $cur
        echo option
    else
        echo file
    end
end

# A value is a number or any text: nothing is offered for it.
complete -c quillrot-guess -f
complete -c quillrot-guess -F -n 'test (__quillrot_guess_expects) = file'
complete -c quillrot-guess -f -n 'test (__quillrot_guess_expects) = option' -a '
    -n\t"print the N best shifts" --top\t"print the N best shifts"
    -c\t"only shifts under which the text contains TEXT"
    --crib\t"only shifts under which the text contains TEXT"
    -d\t"write the text under the best shift instead"
    --decode\t"write the text under the best shift instead"
    -q\t"say nothing on standard error but what went wrong"
    --quiet\t"say nothing on standard error but what went wrong"
    -h\t"print the help and exit" --help\t"print the help and exit"
    -V\t"print the version and exit" --version\t"print the version and exit"'
