# The Debian package: cd build && cpack -G DEB gives
# tarnivo_VERSION_ARCH.deb, installed under /usr, its dependencies computed
# by dpkg-shlibdeps (package dpkg-dev) from the libraries the programs link.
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
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, shared-mime-info, desktop-file-utils")

# tarnivo-mpi runs under mpirun.
if(TARGET tarnivo-mpi)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "openmpi-bin")
endif()

include(CPack)
