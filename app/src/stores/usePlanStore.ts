// The plan shown in each query tab's results area, from its latest Explain or Explain Analyze,
// and the tab's last few plans, to compare with.
import { create } from 'zustand';
import type { ExplainMode } from '../lib/plan/explainStatement';
import type { PlanModel } from '../lib/plan/planTypes';
import { useTabStore } from './useTabStore';

export interface TabPlan {
  model: PlanModel;
  mode: ExplainMode;
  /** The statement explained (the user's text, not the EXPLAIN around it). */
  statement: string;
  /** It ran inside a transaction that was rolled back. */
  rolledBack: boolean;
  /** When the plan arrived (ms since the epoch); set by the store. */
  takenAt?: number;
}

/** How many plans of each tab are kept for comparing. */
export const KEPT_PLANS = 5;

interface PlanStoreState {
  plans: Record<string, TabPlan>;
  /** Each tab's last plans, the newest first (the one shown among them). */
  history: Record<string, TabPlan[]>;
  setPlan: (tabId: string, plan: TabPlan) => void;
  /** The plan leaves the results area; the tab's history stays. */
  clearPlan: (tabId: string) => void;
  forgetTab: (tabId: string) => void;
}

export const usePlanStore = create<PlanStoreState>()((set) => ({
  plans: {},
  history: {},
  setPlan: (tabId, plan) =>
    set((state) => {
      const kept = { ...plan, takenAt: plan.takenAt ?? Date.now() };
      return {
        plans: { ...state.plans, [tabId]: kept },
        history: { ...state.history, [tabId]: [kept, ...(state.history[tabId] ?? [])].slice(0, KEPT_PLANS) },
      };
    }),
  forgetTab: (tabId) =>
    set((state) => {
      const plans = { ...state.plans };
      const history = { ...state.history };
      delete plans[tabId];
      delete history[tabId];
      return { plans, history };
    }),
  clearPlan: (tabId) =>
    set((state) => {
      if (!(tabId in state.plans)) return {};
      const plans = { ...state.plans };
      delete plans[tabId];
      return { plans };
    }),
}));

// A closed tab's plans go with it.
useTabStore.subscribe((state) => {
  const { plans, history, forgetTab } = usePlanStore.getState();
  for (const tabId of new Set([...Object.keys(plans), ...Object.keys(history)])) if (!state.tabs.some((tab) => tab.id === tabId)) forgetTab(tabId);
});
