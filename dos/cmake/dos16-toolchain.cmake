# Toolchain of the DOS programs: the system g++ generating 16-bit
# real-mode code (-m16, g++-multilib), freestanding, linked by ld with the
# project's own start-up code and linker script into an ELF file, whose
# loaded sections objcopy then writes out as the MZ .EXE file.
# Used by the DOS build in dos/ (the `dos` preset, or the normal build's
# dos_programs step).
set(CMAKE_SYSTEM_NAME Generic)
set(STAMP_DOS_TARGET ON)

# Flags meant for the host (a sanitizer, -static, coverage) must not reach
# the DOS programs through the environment either.
foreach(variable IN ITEMS CXXFLAGS ASMFLAGS LDFLAGS CPPFLAGS)
  unset(ENV{${variable}})
endforeach()
set(CMAKE_SYSTEM_PROCESSOR i386)

find_program(STAMP_DOS_CXX NAMES g++ REQUIRED)
find_program(STAMP_DOS_LD NAMES ld ld.bfd REQUIRED)
find_program(STAMP_DOS_OBJCOPY NAMES objcopy REQUIRED)
set(CMAKE_CXX_COMPILER "${STAMP_DOS_CXX}")
set(CMAKE_ASM_COMPILER "${STAMP_DOS_CXX}")
set(CMAKE_LINKER "${STAMP_DOS_LD}")
set(CMAKE_OBJCOPY "${STAMP_DOS_OBJCOPY}")

# Real mode on a 386 or later; no exceptions, RTTI, unwind tables, stack
# protector or guard variables, none of which has a run time here. Each
# function and object in its own section, so that the linker keeps only
# what the programs use. Arguments in registers and the stack kept
# 4-byte aligned: in 16-bit code each push and each stack adjustment
# costs prefixes, and every byte of the program is read from the disk
# at each start (the start-up code and the run time are built the same
# way, and no assembly code calls a C++ function with arguments).
set(STAMP_DOS_FLAGS
  "-m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-pie \
-fno-stack-protector -fno-threadsafe-statics -fno-common \
-ffunction-sections -fdata-sections -mregparm=3 \
-mpreferred-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "${STAMP_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16")

# Nothing of the host's libraries can be linked: compiler checks only
# compile.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The link: to ELF, since only an ELF link drops the sections that nothing
# reaches from the start-up code (--gc-sections); an input section that the
# linker script does not place is an error rather than a stray piece of
# the file.
string(CONCAT CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_LINKER> -m elf_i386 --gc-sections --orphan-handling=error "
  "<LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
