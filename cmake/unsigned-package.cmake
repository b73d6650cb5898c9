# Run by CPack after the package target has made the zips.
message(NOTICE "package: these zips are unsigned and not for release; "
               "'cmake --build --preset windows --target sign' makes the release's")
