# The Debian packages: cd build && cpack -G DEB gives three, installed
# under /usr, their dependencies on other packages computed by
# dpkg-shlibdeps (package dpkg-dev) from the libraries they link:
#   libtarnivo0_VERSION_ARCH.deb     the shared library libtarnivo.so.0
#                                    (component "libraries")
#   libtarnivo-dev_VERSION_ARCH.deb  its header tarnivo.h, the link
#                                    libtarnivo.so and tarnivo.pc
#                                    (component "development")
#   tarnivo_VERSION_ARCH.deb         the programs, the help books and the
#                                    desktop files (component "programs")
set(CPACK_PACKAGE_NAME tarnivo)
set(CPACK_PACKAGE_VENDOR "The Tarnivo developers")
set(CPACK_PACKAGE_CONTACT "The Tarnivo developers <tarnivo@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "map where allele frequencies change across a sampled area")
set(CPACK_PACKAGE_DESCRIPTION
"Tarnivo is a desktop application and a command-line tool for population
geneticists. From a genotype file (one line per sampled individual with its
map coordinates and its two alleles at every locus) it computes, over a grid
spanning the sampled locations, the bandwidth map (for every cell, the
smallest kernel bandwidth at which a local gradient statistic of the allele
frequencies is significant under a resampling test) and the systemic map.
Results are bit-for-bit reproducible for a given random seed.

This package holds the desktop application tarnivo, the command-line tool
tarnivo-cli, the cluster program tarnivo-mpi (the maps computed on the
processes of an MPI job) and the help books.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL libraries development programs)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The hicolor theme the icons go into; the desktop entry, the file type and
# the icon cache are registered by the triggers of desktop-file-utils,
# shared-mime-info and the icon theme.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS
    "hicolor-icon-theme, shared-mime-info, desktop-file-utils")

# tarnivo-mpi runs under mpirun.
if(TARGET tarnivo-mpi)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS "openmpi-bin")
endif()

# One package per component; the library's package registers it with
# ldconfig (shlibs, and ldconfig in its postinst and postrm), and libtarnivo.so.0 of this very version
# is what the other two stand on (dpkg-shlibdeps finds it in the build
# folder, not in any installed package).
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libtarnivo0)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_COMPONENT_LIBRARIES_DESCRIPTION
"libtarnivo computes Tarnivo's bandwidth and systemic maps from genotypes
and sampled locations, with the same results bit for bit as the desktop
application and the command-line tool, behind a small C interface that R,
Python or Julia can bind. It reads genotype files and imports GENEPOP,
STRUCTURE, CSV/TSV and VCF/BCF data; it writes projects, figures, rasters
and tables.

This package holds the shared library libtarnivo.so.0.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarnivo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtarnivo0 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"libtarnivo computes Tarnivo's bandwidth and systemic maps behind a small C
interface.

This package holds the header tarnivo.h, the link libtarnivo.so and the
pkg-config file tarnivo.pc (pkg-config --cflags --libs tarnivo).")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME tarnivo)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libtarnivo0 (= ${PROJECT_VERSION})")
# (CPack puts the summary line before each component's description.)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

include(CPack)
