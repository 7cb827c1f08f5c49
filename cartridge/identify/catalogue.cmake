# zu_catalogue_rows(<tsv> <output.inc>): generates the row initializers of a catalogue table
# at build time; the generated file is listed as a source of whatever includes it.
function(zu_catalogue_rows tsv output)
    add_custom_command(
        OUTPUT ${output}
        COMMAND catalogue_generator ${tsv} ${output}
        DEPENDS catalogue_generator ${tsv}
        COMMENT "Generating catalogue rows from ${tsv}"
        VERBATIM)
endfunction()
