# Installs the npm package of the DOSBox-X tests from its lock file:
#   cmake -DNPM=npm -DSOURCE=<emulators/dosboxx> -DDIR=<build folder> -P npm_ci.cmake
# A failed install (no registry at hand, say) is reported and leaves the
# build going: the DOSBox-X tests then fail and say what is missing.
file(MAKE_DIRECTORY "${DIR}")
file(COPY "${SOURCE}/package.json" "${SOURCE}/package-lock.json"
     DESTINATION "${DIR}")
execute_process(
  COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY "${DIR}"
  RESULT_VARIABLE result)
if(result EQUAL 0)
  file(TOUCH "${DIR}/node_modules/emulators/package.json")
else()
  message(WARNING "npm ci in ${DIR} failed (${result}): the DOSBox-X "
                  "tests will fail until it succeeds")
endif()
