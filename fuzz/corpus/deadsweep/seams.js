abfunction f(){}c;
function abc(){}
  function g(){}
  function h(){ g(); }
var o = {
