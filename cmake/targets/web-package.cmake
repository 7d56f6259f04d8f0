# The web's package is the page's zip, made by scripts/targets/web-package
# from the build's bundle/bin; nothing for CPack here.
