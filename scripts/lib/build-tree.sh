# Shared by the scripts: their command-line conventions, and the only way they remove or
# reuse a build directory. Sourced; expects $script (the script's name) and $source_dir.

# usage_error MESSAGE: the message and a pointer to -h on standard error, status 2.
usage_error() {
  echo "$script: $1" >&2
  echo "Try 'scripts/$script -h' for more information." >&2
  exit 2
}

# True when DIR is a CMake build tree configured from this source tree.
is_own_build_tree() {
  local cache=$1/CMakeCache.txt home
  [ -f "$cache" ] || return 1
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  [ -n "$home" ] && [ "$(realpath -m -- "$home")" = "$(realpath -- "$source_dir")" ]
}

# check_build_dir DIR: refuses, with status 2, a DIR that a build must not go into: anything
# but a directory that does not exist yet, an empty one or a build tree of this source tree.
# The source tree itself and the directories above it are refused as well.
check_build_dir() {
  local dir=$1 resolved
  [ -n "$dir" ] || usage_error "the build directory name is empty"
  if [ -L "$dir" ]; then
    usage_error "$dir is a symbolic link; give the build directory itself"
  fi
  resolved=$(realpath -m -- "$dir")
  case "$(realpath -- "$source_dir")/" in
    "${resolved%/}"/*) usage_error "$dir is the source tree or holds it; give a build directory" ;;
  esac
  [ -e "$dir" ] || return 0
  [ -d "$dir" ] || usage_error "$dir exists and is not a directory"
  if [ -n "$(ls -A -- "$dir")" ] && ! is_own_build_tree "$dir"; then
    usage_error "$dir is neither empty nor a build tree of $source_dir; not touching it"
  fi
}

# fresh_build_dir DIR: as check_build_dir, then removes DIR when it is a build tree of this
# source tree, so that the build starts from nothing.
fresh_build_dir() {
  check_build_dir "$1"
  if [ -e "$1" ]; then rm -rf -- "$1"; fi
}
