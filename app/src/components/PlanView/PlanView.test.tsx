import { describe, expect, it } from 'vitest';
import { parsePlan } from '../../lib/plan/parsePlan';
import type { TabPlan } from '../../stores/usePlanStore';
import { render, screen, within } from '../../test-utils';
import { PlanView } from './PlanView';

const FIXTURES = import.meta.glob<unknown>('../../lib/plan/fixtures/*.json', { eager: true, import: 'default' });

function planOf(name: string, rolledBack = false): TabPlan {
  return { model: parsePlan(FIXTURES[`../../lib/plan/fixtures/${name}.json`]), mode: 'explain-analyze', statement: 'x', rolledBack };
}

function appendPlan(count: number): TabPlan {
  const plans = Array.from({ length: count }, (_, i) => ({
    'Node Type': 'Seq Scan',
    'Parent Relationship': 'Member',
    'Relation Name': `part_${i}`,
    'Actual Total Time': 0.5,
    'Actual Loops': 1,
    'Actual Rows': 1,
    'Plan Rows': 1,
  }));
  const model = parsePlan([{ Plan: { 'Node Type': 'Append', 'Actual Total Time': count, 'Actual Loops': 1, Plans: plans }, 'Execution Time': count + 1 }]);
  return { model, mode: 'explain-analyze', statement: 'x', rolledBack: false };
}

describe('PlanView', () => {
  it('points out the slowest item, the times and what a rollback leaves done', () => {
    render(<PlanView plan={planOf('fk_delete', true)} />);
    expect(screen.getByTestId('plan-summary')).toHaveTextContent('Trigger for constraint children_parent_id_fkey on parents: 100 % of 12.18 s');
    expect(screen.getByText(/Planning 1\.5 ms · Execution 12\.18 s/)).toBeInTheDocument();
    expect(screen.getByText(/sequences it advanced/)).toBeInTheDocument();
  });

  it('draws every node, marks misestimates and the slowest node, and shows a clicked node in full', async () => {
    const { user } = render(<PlanView plan={planOf('cte_init_sub')} />);
    const graph = screen.getByTestId('plan-graph');
    expect(within(graph).getAllByRole('button', { name: /^(Seq Scan|Aggregate|CTE Scan)/ })).toHaveLength(6);
    expect(graph.querySelectorAll('[data-misestimate]')).toHaveLength(1);
    expect(screen.getByTestId('plan-summary')).toHaveTextContent(/^CTE Scan on big b: \d+ % of 2\.57 s$/);
    await user.click(within(graph).getByRole('button', { name: 'CTE Scan on big b' }));
    const details = screen.getByTestId('plan-node-details');
    expect(details).toHaveTextContent('Filter(b.customer_id = c.id)');
    expect(details).toHaveTextContent('10× fewer rows than estimated');
  });

  it('folds same-shape siblings beyond 20 into one group and collapses subtrees', async () => {
    const { user } = render(<PlanView plan={appendPlan(6000)} />);
    const graph = screen.getByTestId('plan-graph');
    expect(within(graph).getAllByRole('button', { name: /^Seq Scan on part_/ })).toHaveLength(20);
    await user.click(within(graph).getByRole('button', { name: '5,980 more Seq Scan' }));
    const details = screen.getByTestId('plan-node-details');
    expect(details).toHaveTextContent('Total time2.99 s');
    // The thousands of members are not all listed: the slowest 50 are.
    expect(details).toHaveTextContent('Slowest 50 of 5,980');
    expect(within(details).getByText(/Seq Scan on part_20 /).textContent!.split('\n')).toHaveLength(50);
    await user.click(within(graph).getByRole('button', { name: 'Collapse Append' }));
    expect(within(graph).queryAllByRole('button', { name: /^Seq Scan/ })).toHaveLength(0);
    await user.click(within(graph).getByRole('button', { name: 'Expand Append' }));
    expect(within(graph).getAllByRole('button', { name: /^Seq Scan on part_/ })).toHaveLength(20);
  });

  it('starts a new plan with nothing selected or collapsed', async () => {
    const { user, rerender } = render(<PlanView plan={planOf('nested_loop')} />);
    await user.click(screen.getByRole('button', { name: 'Collapse Nested Loop' }));
    await user.click(screen.getByRole('button', { name: 'Nested Loop' }));
    expect(screen.getByTestId('plan-node-details')).toBeInTheDocument();
    rerender(<PlanView plan={planOf('nested_loop')} />);
    expect(screen.queryByTestId('plan-node-details')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Collapse Nested Loop' })).toBeInTheDocument();
  });

  it('shows a Sort that spilled on its box', () => {
    render(<PlanView plan={planOf('shop_sort_spill')} />);
    const sort = within(screen.getByTestId('plan-graph')).getByRole('button', { name: 'Sort' });
    expect(sort.querySelector('[data-fact="sort-spill"]')).toHaveTextContent('sort spilled 18.0 MB to disk');
  });

  it('compares with an earlier plan of the statement, the changed scan first', async () => {
    const { user } = render(<PlanView plan={planOf('shop_after_index')} earlier={[planOf('shop_before_index')]} />);
    await user.click(screen.getByRole('button', { name: 'Compare' }));
    const rows = within(screen.getByTestId('plan-compare')).getAllByTestId('plan-compare-row');
    expect(rows[0]).toHaveTextContent(/^Seq Scan on order_items → Bitmap Heap Scan on order_items35\.3 ms0\.155 ms−35\.2 ms/);
    expect(rows).toHaveLength(3);
    await user.click(screen.getByText('Text'));
    expect(screen.queryByTestId('plan-compare')).not.toBeInTheDocument();
  });

  it('offers no comparison without an earlier plan', () => {
    render(<PlanView plan={planOf('nested_loop')} />);
    expect(screen.queryByRole('button', { name: 'Compare' })).not.toBeInTheDocument();
  });

  it('switches to the text plan', async () => {
    const { user } = render(<PlanView plan={planOf('nested_loop')} />);
    await user.click(screen.getByText('Text'));
    expect(screen.getByTestId('plan-text')).toHaveTextContent(/->\s+Index Scan using orders_customer on orders o/);
    expect(screen.queryByTestId('plan-graph')).not.toBeInTheDocument();
  });
});
